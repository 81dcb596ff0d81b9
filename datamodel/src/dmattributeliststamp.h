// The layout of an element's attribute-list change count (CDmElement::m_nAttributeListStamp), shared by the code
// that links attributes in line and the code that hands out stamps.
#pragma once

#include <plinth0/platform.h>

// The low 7 bits count the changes of the list (wrapping); the high bit says a stamp was taken.
constexpr uint8 DM_ATTRIBUTE_LIST_COUNT_MASK = 0x7f;
constexpr uint8 DM_ATTRIBUTE_LIST_STAMPED = 0x80;
constexpr int DM_ATTRIBUTE_LIST_COUNT_BITS = 7;
