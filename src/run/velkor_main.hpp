#pragma once
// The program: host options, the real file system, console and clock, then the run.

namespace velkor {

int velkorMain(int argc, char** argv);

}  // namespace velkor
