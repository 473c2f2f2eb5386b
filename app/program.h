#pragma once
// The vantage program: parses the command line, picks the backends and runs the loop.
namespace vantage {
int RunProgram(int argc, char** argv);
}
