// belvaro-reader: reads receipt PDFs for the program in a process of its own
// (see src/reader/protocol.h). Started by the program; not meant for people.
#include "reader/child.h"

int main(int argc, char** argv) { return belvaro::reader::run_reader(argc, argv); }
