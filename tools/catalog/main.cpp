// catalog: prints the whole protocol catalog as JSON on standard output (see CatalogJson.h).
//   build/default/tools/catalog/catalog > catalog.json

#include <cstdio>
#include <iostream>

#include "tools/catalog/CatalogJson.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\nprints the protocol catalog as JSON\n", argv[0]);
        return 2;
    }
    WriteCatalogJson(std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
