// Arguments in registers for the few functions called once a character, where
// the image's stack-passed arguments cost the most; natively the usual convention.
#pragma once

#ifdef TW_IMAGE
#define TW_REGISTER_ARGS __attribute__((regparm(3)))
#else
#define TW_REGISTER_ARGS
#endif
