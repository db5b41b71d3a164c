// TWDOS's settings file (TWDOS.CFG by default): the host's side of a run, one
// "name=value" a line, blank lines and lines starting with ';' ignored.
//   node=1                  the node number (data block)
//   language=ENGLISH        the caller's language (user record)
//   screen_length=24        the caller's screen length in lines
//   user_flags=0x0006       the caller's terminal flags (ANSI 0x0002, pause 0x0004, ...)
//   directory0=C:\LANG      host directory 0, the language files (data block)
//   directory7=C:\...       host directory 7 (data block)
//   config117=C:\TXT        a string at that byte offset of the configuration record
//   keys=0x1c0d 0x1579      key words stored in the BIOS keyboard buffer before the run;
//                           with this line the caller's keys are scripted, and a wait
//                           for a key with none left means the caller hung up
//   main_args=0 0 0         the three words the main entry gets (the job does not use them)
//   call_log=CALLS.LOG      where the host calls are logged
//   menu_log=MENU.LOG       where the menu functions asked for are logged
//   report=REPORT.TXT       what became of the run
// Numbers are decimal or 0x hex.
#pragma once
#include <stdint.h>

#include "twdos/Text.h"

namespace twdos {

struct ConfigString {
    uint16_t offset;
    char text[64];
};

struct Settings {
    static constexpr uint8_t kMaxConfigStrings = 12;
    static constexpr uint8_t kMaxKeys = 15;
    static constexpr uint16_t kNameBytes = 80;

    int16_t node;
    char language[12];
    uint16_t screenLength;
    uint16_t userFlags;
    char systemDirectory[64];
    char directory7[64];
    ConfigString config[kMaxConfigStrings];
    uint8_t configCount;
    uint16_t keys[kMaxKeys];
    uint8_t keyCount;
    bool scriptedKeys;
    uint16_t mainArgs[3];
    char callLog[kNameBytes];
    char menuLog[kNameBytes];
    char report[kNameBytes];

    void setDefaults();
    // Reads the file; false with the reason in error when it cannot be used.
    bool read(const char* fileName, Text& error);
    // One line of settings; false with the reason in error.
    bool apply(const char* line, Text& error);
};

}  // namespace twdos
