// SPDX-License-Identifier: MIT
// What both programs say of the package they belong to.
#ifndef PBMTOYZ_PACKAGE_HPP
#define PBMTOYZ_PACKAGE_HPP

constexpr char package_name[] = "pbmtoyz";
constexpr char package_version[] = PBMTOYZ_VERSION;
constexpr char package_notice[] =
    "Copyright (C) 2026 the pbmtoyz developers\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

#endif
