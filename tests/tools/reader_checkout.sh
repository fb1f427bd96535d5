# Sourced by the tests that run documented commands as written, with the arguments brisk, the source
# folder and the build folder: sets brisk, source and build, and moves into a scratch folder laid
# out as a reader's checkout (the sources' demo/ and the build in build/), removed at exit.
brisk=$(realpath "$1") source=$(realpath "$2") build=$(realpath "$3")
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
ln -s "$source/demo" "$W/demo"
ln -s "$build" "$W/build"
cd "$W" || exit 1
