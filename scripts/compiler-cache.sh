# Sourced by the build commands: compile through ccache where it is installed
# (scripts/setup.sh installs it). Its key holds paths relative to the checkout
# and leaves the build folder's own path out, so a fresh clone in another
# folder of the same machine hits what this one compiled. What is built differs
# from a build without it only in the paths kept for debuggers and messages
# (the sources' relative to the build folder, the first builder's folder). The
# precompiled headers need the sloppiness below (ccache's manual, "Precompiled
# headers"): the build includes them by -include, after an earlier step wrote
# them. A launcher the caller set (CMAKE_CXX_COMPILER_LAUNCHER) is kept.
compiler_launcher=()
if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
  compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
