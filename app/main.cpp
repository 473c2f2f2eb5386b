#include "app/program.h"

int main(int argc, char** argv) { return vantage::RunProgram(argc, argv); }
