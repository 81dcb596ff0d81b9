// A text form of an element graph for comparing a converted graph with an expected one: elements are numbered in
// the order a walk from the root meets them (ids are left out), attributes sorted by name, numbers of non-string
// values written with six significant digits.
#pragma once

#include <string>

class CDmElement;

std::string DumpElementGraph(const CDmElement* pRoot);
