// The other layer of a copy or resample as a layer of the same value type.
#pragma once

#include <movieobjects/dmeloglayer.h>

// Null for another value type, for no layer, or for the layer itself (a copy onto itself changes nothing).
template <typename T>
const CDmeTypedLogLayer<T>* SourceLayerOfType(const CDmeLogLayer* pInput, const CDmeLogLayer* pSelf)
{
	if (!pInput || pInput == pSelf || pInput->GetDataType() != DmeLogTypeInfo<T>::VALUE_TYPE)
		return nullptr;
	return static_cast<const CDmeTypedLogLayer<T>*>(pInput);
}
