// Loading the small editor model that a locator or cordon shows for itself.
#pragma once

#include <mathlib/vector.h>

class CDravikModelInstance;
class CMapNode;
class CResourceNameTyped;

// A model instance of the named model for the node, at origin with angles 0 and scale 1; null when the name is not a
// model name or the model cannot be loaded. A model not yet loaded (absent, failed or still loading) is loaded
// synchronously under a request labelled requestLabel, which is let go once the instance holds the model.
CDravikModelInstance* CreateHelperModelInstance(CMapNode* node, const CResourceNameTyped& name,
	const char* requestLabel, const Vector& origin);
