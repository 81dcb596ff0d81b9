// What the node's persistence asks of the node base's own attribute objects.
#pragma once

class IBaseToolAttr;

// The random seed counts as at its default whatever its value, yet a node loaded without a stored seed draws a new
// one: its value is always written.
bool IsNodeRandomSeedAttribute(const IBaseToolAttr* attribute);
