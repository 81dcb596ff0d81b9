// Locator child state from records and overrides, and the write-back of an edited child.
#include <mapdoclib/smartprop/mapsmartproplocators.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartproplocator.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Turns a locator record and its optional stored adjustment into the state of an editable child,
// and turns an edited child back into that adjustment. ComputeLocatorChildState places the locator
// in the node's frame and multiplies the extents by the record's scale;
// WriteLocatorChildToOverride inverts the same frame and divides by the same scale, so both must
// be handed matching node transforms. ComputeSmartPropNodeTransform reduces a scaled matrix to one
// uniform scale, the largest absolute axis scale: (1, -3, 2) gives 3.
CTransform ComputeSmartPropNodeTransform(const matrix3x4_t& localMatrix)
{
	matrix3x4_t axes;
	const Vector scale = SplitMatrixScale(localMatrix, axes);
	const float uniform = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
	return CTransform(Vector(localMatrix[0][3], localMatrix[1][3], localMatrix[2][3]), uniform,
		Matrix3x4ToQuaternion(axes));
}

Color GetLocatorDisplayColor(const SmartPropLocator_t& record)
{
	// The handle index field carries a packed colour here, so its bits are taken unchanged and not
	// as a number.
	const uint32 bits = std::bit_cast<uint32>(record.m_nHandleIndex);
	// The colour's bytes in memory order: red, green, blue, alpha.
	uint8 bytes[4];
	static_assert(sizeof(bytes) == sizeof(bits));
	std::memcpy(bytes, &bits, sizeof(bytes));
	return Color(bytes[0], bytes[1], bytes[2], bytes[3]);
}

float GetLocatorSnapAngle(const SmartPropLocator_t& record)
{
	// The handle style field holds the bits of a float. A numeric cast would give another value:
	// bits 0x3F800000 read as 1.0, not 1065353216.
	return std::bit_cast<float>(record.m_nHandleStyle);
}

void ComputeLocatorChildState(const CTransform& nodeTransform, const SmartPropLocator_t& record,
	const SmartPropLocatorConfig_t* override, SmartPropLocatorChildState_t& out)
{
	Vector mins, maxs;
	ComputeSizerExtents(record, override, mins, maxs);
	// This is the record's own scale, without the override's or the node's, because the write-back
	// divides by this same value. An extent of 10 at scale 2 is shown as 20.
	const float scale = record.m_Transform.m_flScale;
	out.m_vExtentsMin = mins * scale;
	out.m_vExtentsMax = maxs * scale;
	out.m_flEditValue = ComputeRotatorValue(record, override);
	out.m_flDisplayScale = record.m_flHandleScale;
	out.m_DisplayColor = GetLocatorDisplayColor(record);
	out.m_flSnapAngle = GetLocatorSnapAngle(record);
	out.m_flLimitMin = record.m_vSizerConstraintMin.x;
	out.m_flLimitMax = record.m_vSizerConstraintMax.x;
	out.m_Transform = ComposeTransforms(nodeTransform, ComputeLocatorTransform(record, override));
}

void WriteLocatorChildToOverride(const CTransform& nodeTransform, const SmartPropLocator_t& record,
	const CTransform& childTransform, const Vector& extentsMin, const Vector& extentsMax, float editValue,
	SmartPropLocatorConfig_t& override)
{
	const CTransform relative = ComposeTransforms(InvertTransform(nodeTransform), childTransform);
	// Removing the node's frame and then the record's own transform leaves just the designer's
	// change, which the mask for this record filters before it is stored.
	CTransform delta = ComposeTransforms(InvertTransform(record.m_Transform), relative);
	ApplyLocatorTransformMask(record, delta);
	override.m_DeltaTransform = delta;

	// Dividing by a zero or non-finite scale would store infinities or NaN that the map file then keeps.
	const float scale = record.m_Transform.m_flScale;
	// When the scale is unusable the override keeps its earlier extent deltas, while the transform
	// and the value are still written.
	if (scale != 0.0f && std::isfinite(scale))
	{
		const float k = 1.0f / scale;
		override.m_vDeltaMin = extentsMin * k - record.m_vSizerInitialMin;
		override.m_vDeltaMax = extentsMax * k - record.m_vSizerInitialMax;
	}
	override.m_flDeltaValue = editValue - record.m_flRotatorInitialValue;
}
