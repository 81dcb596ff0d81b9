// Vector members of KeyValues3 tables in the forms the path and lattice records use: a member holding
// three floats as a typed array, and an array of such vectors.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class KeyValues3;
class CUtlString;

// Creates member name of table as a typed array of three floats (subtype "array"). False, with
// "Double-save to Member '%s'" in error when given, when the member exists already.
bool KV3SaveMemberVector(KeyValues3* table, const char* name, const float values[3], CUtlString* error = nullptr);

// Resizes out to the array's element count and reads each element as three floats; a value that is
// not an array gives an empty vector. Elements that do not hold three numbers read as zero.
void KV3LoadVectorArray(const KeyValues3* array, CUtlVector<Vector>& out);
