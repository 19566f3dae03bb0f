#include "app/resources.h"

namespace vandrel {

const VersionInfo kVersionInfo = {
    {1, 0, 0, 1},          {1, 0, 0, 1}, "Vandrel", "1, 0, 0, 1",
    "1, 0, 0, 1",          "Vandrel",    "vandrel", "Copyright (C) the Vandrel authors",
    "vandrel@example.org",
};

}  // namespace vandrel
