// Finding the node message file of this node.
#pragma once
#include <stdint.h>

namespace job {

constexpr uint16_t kNodeMessagePathCapacity = 80;

// The path of node<N>.ra in the DOROZ directory, else in the TARNWICK one, when
// the file is there; null otherwise. One static buffer, overwritten by each call.
// A directory too long for the buffer counts as one without the file; a node
// number of more than four characters (sign included) has no file, as DOS would
// cut its name to another node's.
char* locateNodeMessageFile();

}  // namespace job
