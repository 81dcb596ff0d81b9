// The per-vertex data a smart-prop node stores per element of its output and model: the model's named streams per
// draw call, kept in the map file under "elementVertexData".
#pragma once

#include <keyvalues3/resourcename.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>

// The vertex data a node stores for one model of one element of its output.
struct SmartPropModelVertexData_t
{
	CResourceNameTyped m_ModelName;
	SmartPropVertexStreamList_t m_Streams;

	// Same model: equal name token and type.
	bool IsModel(const CResourceNameTyped& name) const
	{
		return m_ModelName.m_nNameHash == name.m_nNameHash && m_ModelName.m_nType == name.m_nType;
	}
};
