// A small Windows program for the PE reader of the symbol-table build step: a reserved block like
// the crash reporter's, and routines of each kind the table names (plain, static, member,
// destructor, in a namespace). Cross-built with mingw-w64; never run.
#include "crash/dbg_embed.h"

#include <cstdio>

extern "C" __attribute__((section(DBG_SECTION_NAME), used, aligned(16)))
const unsigned char brisk_dbg_table[64 * 1024] = {DBG_MAGIC_BYTES};

namespace fixture {
struct Shape {
    explicit Shape(int sides);
    virtual ~Shape();
    int area(int scale) const;
    int sides;
};
Shape::Shape(int s) : sides(s) {}
Shape::~Shape() {
    std::printf("gone\n");
}
int Shape::area(int scale) const {
    return sides * scale;
}
} // namespace fixture

static int __attribute__((noinline)) fixtureStatic(int x) {
    return x * 7 + 1;
}

extern "C" int __attribute__((noinline)) fixture_plain(int x) {
    return fixtureStatic(x) ^ 5;
}

int main(int argc, char**) {
    fixture::Shape shape(argc);
    std::printf("%d\n", fixture_plain(argc) + shape.area(argc));
}
