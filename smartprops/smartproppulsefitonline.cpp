// The Fit on Line computation of smart-prop graphs, on the criteria records of the cell's outflows. The scale passes
// and the layout are those of the fit-on-line element.
#include <smartprops/smartproppulsefitonline.h>

#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplinefitting.h>

#include <algorithm>

namespace
{
// Decides which outflows fill a line, in what order, and at what length and position.
// FitSmartPropLineOutflows either takes the passing outflows in sequence or picks a start cap, an
// end cap and then middle pieces until the line is full. Caps and middles share one path:
// AddCandidate gathers what fits and Choose selects from it. The pieces and their outflow indices
// are kept in two lists that must grow in step, because the final copy pairs them by position.
constexpr float kMinPieceLength = 1.1920929e-7f;
constexpr int32 kMaxEntries = 1000;

// When scaling is off, minimum and maximum collapse to the length: length 100 with a range of 50
// to 150 and m_bAllowScale false gives a piece fixed at 100.
SmartPropLinePiece_t LengthInfo(const SmartPropLineOutflow_t& o, int32 scaleMode, int32 kind)
{
	SmartPropLinePiece_t piece;
	piece.m_nRole = kind;
	if (!o.m_bHasLength)
		return piece;
	const bool scalable = scaleMode != SCALE_MODE_NONE && o.m_bAllowScale;
	piece.m_flLength = o.m_flLength;
	piece.m_flMinLength = scalable ? o.m_flMinLength : o.m_flLength;
	piece.m_flMaxLength = scalable ? o.m_flMaxLength : o.m_flLength;
	piece.m_flAssignedLength = o.m_flLength;
	return piece;
}

// The tolerance lets a piece that fits exactly survive rounding; with a line of 300 and 200 used,
// the result is 100 plus the tolerance.
float Available(float lineLength, float used)
{
	return std::max(ComputeLineFitTolerance(lineLength) + (lineLength - used), 0.0f);
}

// Parallel lists: the piece at position n came from the outflow index at position n.
struct Candidates_t
{
	CUtlVector<SmartPropLinePiece_t> m_Pieces;
	CUtlVector<int32> m_Outflows;
};

// -1 when nothing is chosen.
int Choose(CSmartPropRandomizer& random, const Candidates_t& c, int32 pickMode, int32 scaleMode, float available)
{
	if (c.m_Pieces.IsEmpty())
		return -1;
	// A lone candidate is taken without drawing a number, so the random sequence does not advance.
	if (pickMode == PICK_MODE_RANDOM)
		return c.m_Pieces.Count() == 1 ? 0 : random.RandomInt(0, c.m_Pieces.Count() - 1);
	return FindLargestFittingLinePiece(c.m_Pieces, available, scaleMode != SCALE_MODE_NONE);
}

void AddCandidate(Candidates_t& c, const SmartPropLineOutflow_t& o, int32 index, int32 scaleMode, int32 kind, float available)
{
	// The minimum length decides the fit: with 70 left, a scalable piece of length 100 and minimum
	// 60 still qualifies.
	SmartPropLinePiece_t piece = LengthInfo(o, scaleMode, kind);
	if (piece.m_flMinLength > available)
		return;
	if (scaleMode == SCALE_MODE_SCALE_MAXIMIZE)
		piece.m_flAssignedLength = std::min(available, piece.m_flMaxLength);
	c.m_Pieces.AddToTail(piece);
	c.m_Outflows.AddToTail(index);
}

bool ChooseCap(CSmartPropRandomizer& random, const SmartPropLineOutflow_t* outflows, int32 count, int32 pickMode,
	int32 scaleMode, int32 kind, float lineLength, float used, SmartPropLinePiece_t& piece, int32& outflow)
{
	const float available = Available(lineLength, used);
	Candidates_t c;
	for (int32 i = 0; i < count; ++i)
	{
		const SmartPropLineOutflow_t& o = outflows[i];
		// Kind 0 is the start cap and 1 the end cap; an outflow with both flags can serve as
		// either.
		if (o.m_bHasEndCap && (kind == 0 ? o.m_bStart : o.m_bEnd))
			AddCandidate(c, o, i, scaleMode, kind, available);
	}
	const int chosen = Choose(random, c, pickMode, scaleMode, available);
	if (chosen < 0)
		return false;
	piece = c.m_Pieces[chosen];
	outflow = c.m_Outflows[chosen];
	return true;
}
} // namespace

void FitSmartPropLineOutflows(CSmartPropRandomizer& random, const SmartPropLineOutflow_t* outflows, int32 count,
	int32 pickMode, int32 scaleMode, float lineLength, const Vector& start, const Vector& direction,
	CUtlVector<SmartPropLineEntry_t>& out)
{
	out.RemoveAll();
	CUtlVector<SmartPropLinePiece_t> pieces;
	CUtlVector<int32> indices;
	if (pickMode == PICK_MODE_ALL_IN_ORDER)
	{
		// Line length plays no part in this selection, so the pieces may add up to more than the
		// line.
		for (int32 i = 0; i < count; ++i)
		{
			if (!outflows[i].m_bRequirementsMet)
				continue;
			pieces.AddToTail(LengthInfo(outflows[i], scaleMode, 2));
			indices.AddToTail(i);
		}
	}
	else
	{
		float used = 0.0f;
		SmartPropLinePiece_t cap;
		int32 capOutflow = -1;
		if (ChooseCap(random, outflows, count, pickMode, scaleMode, 0, lineLength, used, cap, capOutflow))
		{
			pieces.AddToTail(cap);
			indices.AddToTail(capOutflow);
			used = cap.m_flAssignedLength;
		}
		// Chosen before the middle pieces so that its length is already reserved, but appended
		// after them to stay last.
		SmartPropLinePiece_t endCap;
		int32 endCapOutflow = -1;
		const bool hasEndCap = ChooseCap(random, outflows, count, pickMode, scaleMode, 1, lineLength, used, endCap, endCapOutflow);
		if (hasEndCap)
			used += endCap.m_flAssignedLength;
		while (lineLength > used && pieces.Count() < kMaxEntries)
		{
			const float available = Available(lineLength, used);
			Candidates_t c;
			for (int32 i = 0; i < count; ++i)
			{
				const SmartPropLineOutflow_t& o = outflows[i];
				const bool middle = !o.m_bHasEndCap || (!o.m_bStart && !o.m_bEnd);
				// A piece of almost no length would barely raise the used length and could repeat
				// until the entry limit.
				if (middle && o.m_bHasLength && o.m_flLength >= kMinPieceLength)
					AddCandidate(c, o, i, scaleMode, 2, available);
			}
			const int chosen = Choose(random, c, pickMode, scaleMode, available);
			if (chosen < 0)
				break;
			pieces.AddToTail(c.m_Pieces[chosen]);
			indices.AddToTail(c.m_Outflows[chosen]);
			used += c.m_Pieces[chosen].m_flAssignedLength;
		}
		if (hasEndCap)
		{
			pieces.AddToTail(endCap);
			indices.AddToTail(endCapOutflow);
		}
	}

	if (scaleMode == SCALE_MODE_SCALE_END_TO_FIT)
		FitLinePiecesScaleEnd(lineLength, pieces);
	else if (scaleMode == SCALE_MODE_SCALE_EQUALLY)
		FitLinePiecesScaleEqually(lineLength, pieces);
	else if (scaleMode == SCALE_MODE_SCALE_MAXIMIZE)
		FitLinePiecesMaximize(lineLength, pieces);

	CUtlVector<SmartPropLinePlacement_t> placements;
	ComputeLinePlacements(start, direction, lineLength, pieces, placements);
	for (int i = 0; i < pieces.Count(); ++i)
	{
		SmartPropLineEntry_t& entry = out[out.AddToTail()];
		entry.m_nOutflow = indices[i];
		entry.m_nKind = pieces[i].m_nRole;
		entry.m_flLength = pieces[i].m_flLength;
		entry.m_flMinLength = pieces[i].m_flMinLength;
		entry.m_flMaxLength = pieces[i].m_flMaxLength;
		entry.m_flAssignedLength = pieces[i].m_flAssignedLength;
		entry.m_vPosition = placements[i].m_vPosition;
		entry.m_flPathParameter = placements[i].m_flPathParameter;
		entry.m_flLinearScale = placements[i].m_flLinearScale;
	}
}
