// Between the locator records of a smart prop's evaluation and its locator child nodes: what a child shows for a
// record and its stored override, and the override a moved or edited child writes back.
#pragma once

#include <mathlib/transform.h>
#include <plinth0/color.h>

struct matrix3x4_t;
struct SmartPropLocator_t;
struct SmartPropLocatorConfig_t;

// The node's frame as the locators see it: the local matrix's translation, its largest absolute axis scale as the
// uniform scale and the rotation of its normalised axes.
CTransform ComputeSmartPropNodeTransform(const matrix3x4_t& localMatrix);

// What the locator child of a record shows.
struct SmartPropLocatorChildState_t
{
	// Sizer corners in the node's units (the record's corners with the override, clamped, times the record's scale).
	Vector m_vExtentsMin{0.0f, 0.0f, 0.0f};
	Vector m_vExtentsMax{0.0f, 0.0f, 0.0f};
	float m_flEditValue = 0.0f;
	float m_flDisplayScale = 1.0f;
	Color m_DisplayColor{255, 255, 255, 255};
	float m_flSnapAngle = 0.0f;
	// First axis of the record's lower and upper limits.
	float m_flLimitMin = 0.0f;
	float m_flLimitMax = 0.0f;
	// The child's frame relative to the node's parent: node frame x record frame x override delta.
	CTransform m_Transform;
};

// override may be null (the record alone).
void ComputeLocatorChildState(const CTransform& nodeTransform, const SmartPropLocator_t& record,
	const SmartPropLocatorConfig_t* override, SmartPropLocatorChildState_t& out);

// The record's display colour and snap angle, kept in the record's handle words.
Color GetLocatorDisplayColor(const SmartPropLocator_t& record);
float GetLocatorSnapAngle(const SmartPropLocator_t& record);

// Stores the child's frame and values as the override's deltas against the record, masked by the record's edit
// flags. The corner deltas are in the record's units: with a zero or non-finite record scale they cannot be, so they
// stay as they were (the value delta and the frame delta are still written).
void WriteLocatorChildToOverride(const CTransform& nodeTransform, const SmartPropLocator_t& record,
	const CTransform& childTransform, const Vector& extentsMin, const Vector& extentsMax, float editValue,
	SmartPropLocatorConfig_t& override);
