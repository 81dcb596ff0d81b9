// Fitting children end to end on a straight line: the selection criteria a child declares its length and end-cap
// roles with, and the functions that choose the pieces, scale them to fill the line and place them. The fit-on-line
// element and the Pulse form of smart props share these functions.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropmodifier.h>

class CSmartPropElement;
class CSmartPropEvaluationContext;
class CSmartPropRandomizer;

enum SmartPropLinePieceRole_t : int32
{
	LINE_PIECE_START_CAP = 0,
	LINE_PIECE_END_CAP = 1,
	LINE_PIECE_MIDDLE = 2,
};

// One piece chosen for a line; a null element means no piece.
struct SmartPropLinePiece_t
{
	CSmartPropElement* m_pElement = nullptr;
	int32 m_nRole = LINE_PIECE_MIDDLE;
	float m_flLength = 0.0f;
	float m_flMinLength = 0.0f;
	float m_flMaxLength = 0.0f;
	float m_flAssignedLength = 0.0f;
	float m_flReserved = 0.0f;
};

// One placed piece: where its origin goes, and the layout values its child reads.
struct SmartPropLinePlacement_t
{
	CSmartPropElement* m_pElement = nullptr;
	int32 m_nRole = LINE_PIECE_MIDDLE;
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flPathParameter = 0.0f;
	float m_flLinearScale = 1.0f;
};

class CSmartPropSelectionCriteria_EndCap : public CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria_EndCap);

	~CSmartPropSelectionCriteria_EndCap() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropSelectionCriteria_EndCap"; }
	const char* GetKindName() const override { return "CSmartPropSelectionCriteria_EndCap"; }
	void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const override;

	CSmartPropAttributeBool m_bStart{true};
	CSmartPropAttributeBool m_bEnd{true};
};

class CSmartPropSelectionCriteria_LinearLength : public CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria_LinearLength);

	~CSmartPropSelectionCriteria_LinearLength() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropSelectionCriteria_LinearLength"; }
	const char* GetKindName() const override { return "CSmartPropSelectionCriteria_LinearLength"; }
	void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const override;

	CSmartPropAttributeFloat m_flLength{1.0f};
	CSmartPropAttributeBool m_bAllowScale{false};
	CSmartPropAttributeFloat m_flMinLength{1.0f};
	CSmartPropAttributeFloat m_flMaxLength{1.0f};
};

// min(max(L / 1024, 1/32), 1): how far a line may be overrun before scaling.
float ComputeLineFitTolerance(float lineLength);

void SelectLinePieces(CSmartPropEvaluationContext& context, CSmartPropRandomizer& randomizer,
	const CUtlVector<CSmartPropElement*>& children, int32 pickMode, int32 scaleMode, float lineLength,
	CUtlVector<SmartPropLinePiece_t>& out);
void SelectLineCap(SmartPropLinePiece_t& out, CSmartPropEvaluationContext& context, CSmartPropRandomizer& randomizer,
	const CUtlVector<CSmartPropElement*>& children, int32 pickMode, int32 scaleMode, int32 role, float lineLength,
	float usedLength);
void CollectLinePieceCandidates(CSmartPropEvaluationContext& context, const CUtlVector<CSmartPropElement*>& children,
	int32 role, float availableLength, int32 scaleMode, CUtlVector<SmartPropLinePiece_t>& out);
void InitLinePieceFromCriteria(CSmartPropEvaluationContext& context, CSmartPropElement* element, int32 role,
	bool allowScale, SmartPropLinePiece_t& out);
int FindLargestFittingLinePiece(const CUtlVector<SmartPropLinePiece_t>& candidates, float availableLength, bool allowScale);
void FitLinePiecesScaleEnd(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces);
void FitLinePiecesScaleEqually(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces);
void FitLinePiecesMaximize(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces);
// A line of length 0 gives every placement path parameter 0; a piece of natural length 0 has linear scale 1.
void ComputeLinePlacements(const Vector& start, const Vector& direction, float lineLength,
	const CUtlVector<SmartPropLinePiece_t>& pieces, CUtlVector<SmartPropLinePlacement_t>& out);
