// Small look-ups of the smart-prop node that its evaluation side and its stored vertex data use.
#include <mapdoclib/smartprop/mapsmartprop.h>

int32 CMapSmartProp::FindModelRecordIndex(const CUtlVector<SmartPropModelVertexData_t*>& list,
	const CResourceNameTyped& model)
{
	for (int32 i = 0; i < list.Count(); ++i)
	{
		if (list[i] && list[i]->IsModel(model))
			return i;
	}
	return -1;
}
