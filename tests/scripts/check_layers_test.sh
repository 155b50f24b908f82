#!/bin/sh
# scripts/check-layers: the source tree keeps to its layers, and a tree with an include
# against them (a header-only include among them) is refused with a line for each.
#   check_layers_test.sh SOURCE_DIR
set -eu
source_dir=$1
check="$source_dir/scripts/check-layers"
"$check" "$source_dir" >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/platform/files" "$tree/src/platform/guards" "$tree/src/platform/consoles" \
    "$tree/src/core" "$tree/src/strip" "$tree/src/run"
printf '#pragma once\n' >"$tree/src/platform/ascii_case.hpp"
printf '#pragma once\n#include "platform/ascii_case.hpp"\n' >"$tree/src/platform/files/fs.hpp"
printf '#include "platform/files/fs.hpp"\n#include "platform/guards/lock.hpp"\n' \
    >"$tree/src/platform/files/fs.cpp"
printf '#pragma once\n#include "platform/files/fs.hpp"\n' >"$tree/src/platform/guards/lock.hpp"
printf '#pragma once\n#include "platform/files/fs.hpp"\n' >"$tree/src/platform/consoles/tty.hpp"
printf '#pragma once\n#include "platform/guards/lock.hpp"\n  #  include "strip/job.hpp"\n' \
    >"$tree/src/core/table.hpp"
printf '#pragma once\n#include "core/table.hpp"\n#include "run/driver.hpp"\n' >"$tree/src/strip/job.hpp"
printf '#pragma once\n#include "strip/job.hpp"\n#include "job.hpp"\n' >"$tree/src/run/driver.hpp"
printf '#include "run/driver.hpp"\n' >"$tree/src/main.cpp"

if "$check" "$tree" >"$tree/out" 2>&1; then
    echo "check-layers passed a tree with includes against the layers" >&2
    exit 1
fi
cat >"$tree/expected" <<'END'
src/core/table.hpp:3: core includes strip/job.hpp; core includes only core platform platform/files platform/consoles platform/guards
src/platform/consoles/tty.hpp:2: platform/consoles includes platform/files/fs.hpp; platform/consoles includes only platform/consoles platform
src/platform/files/fs.cpp:2: platform/files includes platform/guards/lock.hpp; platform/files includes only platform/files platform
src/run/driver.hpp:3: run includes job.hpp; run includes only run strip msgbase config core platform platform/files platform/consoles platform/guards
src/strip/job.hpp:3: strip includes run/driver.hpp; strip includes only strip msgbase config core platform platform/files platform/consoles platform/guards
check-layers: an include runs against the layers (ARCHITECTURE.md)
END
diff -u "$tree/expected" "$tree/out"
