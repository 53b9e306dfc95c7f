// The builder's entry point: everything but the embedded engine lives in the library,
// so tests link it without carrying the engine.
#include "cli.h"
#include "embedded_engine.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return vd::builder::RunCli(args, vd::builder::EmbeddedEngine(), {std::cout, std::cerr});
}
