#pragma once
// Runs Velkor in-process on a file system held in memory: its current directory is the
// run's, the clock is fixed at the setup's time, and the console is the plain transcript.

#include <map>
#include <ostream>
#include <string>

#include "run/run_assembly.hpp"
#include "run_harness.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {

// A whole run on the file system, with the lines for standard error going to errors
// (dropped when none), and its file operations through the decorated file system when
// a decorator is given. Setup's dryRun and clock are taken as runIn takes them.
RunOutcome runInMemory(MemoryFileSystem& files, const RunSetup& setup,
                       const FileSystemDecorator& decorate = {}, std::ostream* errors = nullptr);

// Puts a tree into the file system under the tree path dir: as treeOf gives it (a
// directory as "<directory>") or as MemoryFileSystem::tree does (a name ending in "/").
void loadTree(MemoryFileSystem& files, const std::string& dir,
              const std::map<std::string, std::string>& tree);

}  // namespace velkor::test
