// Small shared vocabulary of smart-prop data: value data types, parameter kinds and the description of one
// parameter that a definition exposes to the node that places it.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// How a parameter is edited: -1 a description not filled, 0 a plain value of the data type, 1 a material group of a
// model, 2 a model resource, 3 a material resource, 4 one of a list of named options, 5 a surface property.
enum SmartPropParameterKind_t : int32
{
	SMARTPROP_PARAM_NONE = -1,
	SMARTPROP_PARAM_VALUE = 0,
	SMARTPROP_PARAM_MATERIAL_GROUP = 1,
	SMARTPROP_PARAM_MODEL = 2,
	SMARTPROP_PARAM_MATERIAL = 3,
	SMARTPROP_PARAM_CHOICE = 4,
	SMARTPROP_PARAM_SURFACE_PROPERTY = 5,
};

// One exposed parameter of a definition (a variable or a choice), as the node shows it.
struct SmartPropParameterDesc_t
{
	SmartPropParameterDesc_t() = default;
	SmartPropParameterDesc_t(const SmartPropParameterDesc_t& other) { *this = other; }
	SmartPropParameterDesc_t& operator=(const SmartPropParameterDesc_t& other);

	int32 m_nKind = SMARTPROP_PARAM_NONE;
	int32 m_nDataType = 0; // SmartPropDataType_t
	int32 m_nElementID = -1;
	CUtlString m_Name;
	CUtlString m_DisplayName;
	KeyValues3 m_DefaultValue;
	KeyValues3 m_MinValue;
	KeyValues3 m_MaxValue;
	KeyValues3 m_FourthValue; // never written by variables or choices
	CUtlString m_ModelName;
	CUtlString m_HideExpression;
	CUtlString m_ReadOnlyExpression;
	CUtlVector<CUtlString> m_OptionNames;
	CUtlVector<CUtlString> m_OptionDisplayNames;
};
