#pragma once
// The whole protocol catalog as JSON, written from the descriptor table in declaration order:
//   {"categories": {"MC_Auth": 0, ...},
//    "records": [{"name": ..., "fields": [{"name": ..., "type": ...}, ...]}, ...],
//    "messages": [{"name": ..., "category": "MC_Auth", "id": 2, "fields": [...]}, ...]}
// with the type words of Catalog::TypeWord. One class per line, so that two dumps diff well.

#include <ostream>

void WriteCatalogJson(std::ostream& out);
