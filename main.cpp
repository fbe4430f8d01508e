#include "app.h"

int main(int argc, char** argv) { return belvaro::run(argc, argv); }
