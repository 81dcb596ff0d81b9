// The operation record of the editor's transform tools as transform and box nodes read it: the request every node
// takes (matrix and flags) extended with the terms the tool worked from (pivot, frame, angle, axis, scale).
#pragma once

#include <mapdoclib/nodes/mapatom.h>

// Flag bits of a transform operation.
enum TransformOperationFlags_t : uint32
{
	TRANSFORM_OP_ABOUT_OWN_ORIGIN = 0x08,
	TRANSFORM_OP_SCALE = 0x10,
	TRANSFORM_OP_UNIFORM_SCALE = 0x20,
	TRANSFORM_OP_ROTATE = 0x40,
	TRANSFORM_OP_NO_CHILDREN = 0x100,
};

struct TransformOperation_t : MapTransformRequest_t
{
	// The leading word of a request that carries the fields below; any other request holds matrix and flags only.
	static constexpr int32 RECORD_KIND = 0x544F5031;

	TransformOperation_t() { m_nKind = RECORD_KIND; }

	// Rotation angle in degrees about m_vAxis.
	float m_flAngle = 0.0f;
	// The point the operation turns or scales about.
	Vector m_vPivot{};
	// The frame the operation is expressed in (rotation columns and the frame's origin).
	matrix3x4_t m_PivotFrame{};
	// Per-axis scale; with TRANSFORM_OP_UNIFORM_SCALE only x counts.
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	Vector m_vTranslation{};
	Vector m_vAxis{};
	// The scale handle's start and current positions (per-axis scaling by dragging a handle).
	Vector m_vReferenceStart{};
	Vector m_vReferenceEnd{};
};

// The full record behind a request, or null when the request is a plain matrix request.
inline const TransformOperation_t* GetTransformOperation(const MapTransformRequest_t& request)
{
	return request.m_nKind == TransformOperation_t::RECORD_KIND ? static_cast<const TransformOperation_t*>(&request)
																: nullptr;
}
