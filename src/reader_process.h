#pragma once
// Reading receipt PDFs in a process of its own, in the parts of src/reader/:
// the conversation with the reader (protocol.h, which describes it), the
// reader program's side (child.h), the program's side of one reader
// (client.h) and several readers at once (pool.h).
#include "reader/child.h"
#include "reader/client.h"
#include "reader/pool.h"
#include "reader/protocol.h"
