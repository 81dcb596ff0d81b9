// The operation record of the editor's transform tools: the request every node takes (matrix and flags) extended with
// the terms the tool worked from (kind, pivot, frame, angle, axis, scale, translation). Nodes and selection sets read
// the same record.
#pragma once

#include <mapdoclib/nodes/mapatom.h>

// Flag bits of a transform operation (the request's flag word).
enum TransformOperationFlags_t : uint32
{
	// Each transformed thing (a node, or a connected group of mesh components) turns or scales about its own origin
	// and frame instead of the operation's shared pivot.
	TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN = 0x08,
	TRANSFORM_OPERATION_SCALE = 0x10,
	// With a scale, only the scale's x counts.
	TRANSFORM_OPERATION_UNIFORM_SCALE = 0x20,
	TRANSFORM_OPERATION_ROTATE = 0x40,
	// The node transforms itself but not its children.
	TRANSFORM_OPERATION_NO_CHILDREN = 0x100,
};

// Operation kinds the tools hand over in m_nOperationKind; 0 is a plain move, rotation or scale given by the flags.
enum TransformOperationKind_t : uint32
{
	TRANSFORM_OPERATION_KIND_DEFAULT = 0,
	// Pushes faces out along their normals by the translation's z.
	TRANSFORM_OPERATION_KIND_OFFSET = 5,
};

struct TransformOperation_t : MapTransformRequest_t
{
	// The leading word of a request that carries the fields below; any other request holds matrix and flags only.
	static constexpr int32 RECORD_KIND = 0x544F5031;

	// An identity operation: identity matrix and frame, unit scale, rotation axis z.
	TransformOperation_t()
	{
		m_nKind = RECORD_KIND;
		SetIdentityMatrix3x4(m_Matrix);
	}

	// What the tool does, beyond the flags (TransformOperationKind_t).
	uint32 m_nOperationKind = TRANSFORM_OPERATION_KIND_DEFAULT;
	// Rotation angle in degrees about m_vAxis.
	float m_flAngle = 0.0f;
	// The point the operation turns or scales about.
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
	// The frame the operation is expressed in (rotation columns and the frame's origin).
	matrix3x4_t m_PivotFrame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
	// Per-axis scale; with TRANSFORM_OPERATION_UNIFORM_SCALE only x counts.
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	// Movement of a move; the per-group scale factors of a face operation without scale or rotation flag, whose z is
	// also the distance of an offset.
	Vector m_vTranslation{0.0f, 0.0f, 0.0f};
	// Rotation axis.
	Vector m_vAxis{0.0f, 0.0f, 1.0f};
	// The scale handle's start and current positions (per-axis scaling by dragging a handle).
	Vector m_vReferenceStart{0.0f, 0.0f, 0.0f};
	Vector m_vReferenceEnd{0.0f, 0.0f, 0.0f};
};

// The full record behind a request, or null when the request is a plain matrix request.
inline const TransformOperation_t* GetTransformOperation(const MapTransformRequest_t& request)
{
	return request.m_nKind == TransformOperation_t::RECORD_KIND ? static_cast<const TransformOperation_t*>(&request)
	                                                            : nullptr;
}
