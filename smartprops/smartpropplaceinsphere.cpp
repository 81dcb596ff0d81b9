// Place-in-sphere and place-multiple elements, and the regular ring and shell layouts.
#include <smartprops/smartpropplaceinsphere.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>
#include <cmath>

namespace
{
// Lays out copies of a group's children, either scattered in a ring or shell or simply repeated in
// place. The radius element draws a count, computes that many offsets from its origin and
// evaluates the group once per offset under a composed transform, optionally turned to face
// outward. Regular layouts derive a number of layers from the area or volume each point may claim,
// share the points out among the layers and then jitter them. Jitter, random points and the count
// come from one randomizer, so adding, removing or reordering draws changes the layouts that
// follow.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kSphereVolume = 4.1887903f; // 4 pi / 3
constexpr float kSphereArea = 12.566371f;   // 4 pi

// trunc(q) - 1 limited to [0, budget] without converting a value an int cannot hold; a quotient that is not a
// number, or is infinite, takes the whole budget.
int ShareOfBudget(float q, int budget)
{
	// The test is a negated less-than so that a NaN also lands here. Past this and the next test,
	// q lies between 1 and budget + 1, which an int can hold. With a budget of 7, a q of 3.6 gives
	// 2 and a q of 8 gives 7; callers add the 1 back as the guaranteed first point.
	if (!(q < float(budget) + 1.0f))
		return budget;
	if (q < 1.0f)
		return 0;
	return std::min(int(q) - 1, budget);
}

// trunc(w / d + 0.5) + 1 capped at n, with m = 1 when d is not positive.
int LayerCount(float width, float cell, int n)
{
	if (!(cell > 0.0f))
		return 1;
	// A width of 10 and a cell of 5 give trunc(2.5) + 1 = 3 layers, and a zero width gives 1. The
	// cap is compared as a float, before any conversion, so a huge quotient from a tiny cell
	// cannot overflow the int.
	const float layers = std::trunc(width / cell + 0.5f) + 1.0f;
	return layers >= float(n) ? n : std::max(int(layers), 1);
}

// Spreads m radii evenly with both ends included: 2 to 8 with m = 4 gives 2, 4, 6, 8. A single
// layer sits halfway instead, which also keeps m - 1 from being a zero divisor.
template <class List>
void LayerRadii(float rMin, float rMax, int m, List& out)
{
	out.SetCount(m);
	if (m == 1)
	{
		out[0] = (rMax + rMin) * 0.5f;
		return;
	}
	const float width = rMax - rMin;
	for (int j = 0; j < m; ++j)
		out[j] = float(j) * (width / float(m - 1)) + rMin;
}

bool AllFinite(std::initializer_list<float> values)
{
	for (float f : values)
	{
		if (!std::isfinite(f))
			return false;
	}
	return true;
}
} // namespace

// Gives every entry one point, adds a share by weight, then hands leftovers to the heaviest
// entries. For a total of 10 and weights 1, 2, 4 the shares give 1, 2, 5, and the remaining two
// make it 1, 3, 6. The counts add up to total only if total is at least n, which the callers here
// ensure by capping their layers and rings. A total or n below 1 leaves counts untouched.
void DistributeCountByWeight(int total, int n, const float* weights, int* counts)
{
	if (total < 1 || n < 1)
		return;
	float sum = 0.0f;
	for (int i = 0; i < n; ++i)
		sum += weights[i] * kTwoPi;
	const float per = sum / float(total);
	int budget = total - n;
	for (int i = 0; i < n; ++i)
	{
		// The remaining budget limits each share, so rounding can never hand out too much. If all
		// weights are zero, the quotient is 0 / 0 and the first entry takes the whole budget.
		const int c = std::max(ShareOfBudget(weights[i] * kTwoPi / per, budget), 0);
		budget -= c;
		counts[i] = c + 1;
	}
	if (budget <= 0)
		return;
	CUtlVectorFixedGrowable<int, 32> order;
	for (int i = 0; i < n; ++i)
		order.AddToTail(i);
	// A stable sort keeps equal weights in index order, so the leftovers go to the same entries on
	// every run.
	std::stable_sort(order.begin(), order.end(), [weights](int a, int b) { return weights[a] > weights[b]; });
	while (budget > 0)
	{
		for (int k = 0; k < n && budget > 0; ++k, --budget)
			++counts[order[k]];
	}
}

// Builds concentric rings in the XY plane and turns each point by the frame's orientation; the
// frame's position and scale are not used. The output is cleared first, so a refused input leaves
// it empty. For radii 0 and 10 with n = 16, the cell is 5, the rings lie at 0, 5 and 10, and they
// receive 1, 5 and 10 points.
bool ComputeRegularCirclePositions(float radiusA, float radiusB, CSmartPropRandomizer& random, float randomness,
	const CTransform& frame, int n, CUtlVector<Vector>& out)
{
	out.RemoveAll();
	if (n <= 0)
		return false;
	const float rMin = std::min(radiusA, radiusB);
	const float rMax = std::max(radiusA, radiusB);
	const float width = rMax - rMin;
	const float area = rMax * rMax - rMin * rMin;
	// A ring of negative area (a negative radius) or non-finite inputs have no layout.
	if (!AllFinite({rMin, rMax, randomness}) || !(area >= 0.0f))
		return false;
	// This is the diameter of a disc whose area equals one point's share of the ring. The variable
	// area leaves out the factor pi, which is multiplied in and divided out again here.
	const float cell = 2.0f * std::sqrt(area * kPi / float(n) / kPi);
	const int m = LayerCount(width, cell, n);
	const float spacing = width / float(m);
	CUtlVectorFixedGrowable<float, 32> radii;
	LayerRadii(rMin, rMax, m, radii);
	CUtlVectorFixedGrowable<int, 32> counts;
	counts.SetCount(m);
	DistributeCountByWeight(n, m, radii.Base(), counts.Base());

	float turn = 0.0f;
	// At randomness 1 a point moves up to half a spacing inward or outward. Spacing is width / m
	// while the rings are width / (m - 1) apart, so the bands of neighbouring rings do not meet
	// for a randomness from 0 to 1.
	const float h = spacing * 0.5f * randomness;
	for (int j = 0; j < m; ++j)
	{
		const int c = counts[j];
		for (int k = 0; k < c; ++k)
		{
			if (out.Count() >= n)
				return true;
			const float g = random.RandomFloat(-0.5f * randomness, 0.5f * randomness, 0.0f);
			// The jitter range is cut at the inner and outer radius, so points of the outermost
			// and innermost rings stay within the requested bounds.
			const float radius = random.RandomFloat(std::max(rMin, radii[j] - h), std::min(rMax, radii[j] + h), 0.0f);
			const float theta = std::fmod((g + float(k)) / float(c) + turn, 1.0f) * kTwoPi;
			out.AddToTail(QuaternionRotate(frame.m_orientation, Vector{radius * std::cos(theta), radius * std::sin(theta), 0.0f}));
		}
		// Each ring starts half a step of the previous ring further round, so points do not line
		// up along a radius. After a ring of 4 points the start moves by 0.125 of a turn. The
		// count is at least 1 here, as the distribution gives every ring a point.
		turn = std::fmod(0.5f / float(c) + turn, 1.0f);
	}
	return out.Count() == n;
}

// Works like the circle layout with one more level: points are shared among shells, then among
// latitude rings on each shell, then spread round each ring. For radii 0 and 10 with n = 64, the
// cell is 5, the shells lie at 0, 5 and 10, and they receive 1, 12 and 51 points.
bool ComputeRegularSpherePositions(float radiusA, float radiusB, CSmartPropRandomizer& random, float randomness, int n,
	CUtlVector<Vector>& out)
{
	out.RemoveAll();
	if (n <= 0)
		return false;
	const float rMin = std::min(radiusA, radiusB);
	const float rMax = std::max(radiusA, radiusB);
	const float width = rMax - rMin;
	if (!AllFinite({rMin, rMax, randomness}))
		return false;
	// This is the diameter of a ball whose volume equals one point's share of the shell volume.
	// Equal radii give a volume and a cell of 0, which LayerCount turns into a single shell at
	// that radius.
	const float cell =
		2.0f * std::pow((rMax * kSphereVolume * rMax * rMax - rMin * kSphereVolume * rMin * rMin) / float(n) / kSphereVolume, 0.33333334f);
	const int m = LayerCount(width, cell, n);
	const float spacing = width / float(m);
	CUtlVectorFixedGrowable<float, 32> radii;
	LayerRadii(rMin, rMax, m, radii);
	float area = 0.0f;
	for (float r : radii)
		area += r * r * kSphereArea;
	const float per = area / float(n);
	CUtlVectorFixedGrowable<int, 32> shellCounts;
	shellCounts.SetCount(m);
	// One point per shell is set aside before sharing by surface area. LayerCount never returns
	// more than n, so this is not negative.
	int budget = n - m;
	for (int j = 0; j + 1 < m; ++j)
	{
		const int c = std::max(ShareOfBudget(radii[j] * radii[j] * kSphereArea / per, budget), 0);
		budget -= c;
		shellCounts[j] = c + 1;
	}
	// The outermost shell takes whatever is left rather than its computed share, which makes the
	// counts add up to n exactly.
	shellCounts[m - 1] = budget + 1;

	const float h = spacing * 0.5f * randomness;
	CUtlVectorFixedGrowable<float, 32> sinLat;
	CUtlVectorFixedGrowable<float, 32> cosLat;
	CUtlVectorFixedGrowable<int, 32> ringCounts;
	for (int j = 0; j < m; ++j)
	{
		const int c = shellCounts[j];
		const float radius = radii[j];
		const float e = std::sqrt(radius * radius * kSphereArea / float(c) / kPi);
		int rings = 1;
		// A shell of radius 0 has no ring pitch to divide by, so it keeps the single ring.
		if (2.0f * e > 0.0f)
		{
			// The divisor is negative, so subtracting the truncated quotient adds to the 2. The
			// quotient is half the circumference over the ring pitch 2e, and the 2 covers the
			// rings at both poles. A shell of 12 points gets 2 + trunc(2.72) = 4 rings. The cap at
			// c leaves at least one point for each ring.
			const float y = 2.0f - std::trunc(radius * kTwoPi / (2.0f * e * -2.0f));
			rings = y >= float(c) ? c : std::max(int(y), 1);
		}
		sinLat.SetCount(rings);
		cosLat.SetCount(rings);
		ringCounts.SetCount(rings);
		for (int l = 0; l < rings; ++l)
		{
			// Rings run from the +z pole to the -z pole, both included. With one ring the max
			// avoids 0 / 0 and phi is 0, so a lone point sits at the +z pole.
			const float phi = float(l) / float(std::max(rings - 1, 1)) * kPi;
			sinLat[l] = std::sin(phi);
			cosLat[l] = std::cos(phi);
		}
		// The sine is proportional to a ring's circumference, so rings near the equator get more
		// points. At the far pole the float sine is a hair below zero; its share becomes 0 and the
		// ring keeps its one guaranteed point.
		DistributeCountByWeight(c, rings, sinLat.Base(), ringCounts.Base());
		for (int l = 0; l < rings; ++l)
		{
			const int q = ringCounts[l];
			for (int i = 0; i < q; ++i)
			{
				if (out.Count() >= n)
					return true;
				const float t = random.RandomFloat(-0.5f * randomness, 0.5f * randomness, 0.0f);
				// The sign of the draw picks the ring to lean towards and its size says how far,
				// up to halfway at randomness 1. At a pole the index is clamped, so a draw
				// pointing past the pole leaves the latitude unchanged.
				const int neighbour = std::min(std::max(t < 0.0f ? l - 1 : l + 1, 0), rings - 1);
				const float f = std::fabs(t);
				const float sinI = sinLat[l] + (sinLat[neighbour] - sinLat[l]) * f;
				const float cosI = cosLat[l] + (cosLat[neighbour] - cosLat[l]) * f;
				const float x = random.RandomFloat(std::max(rMin, radius - h), std::min(rMax, radius + h), 0.0f);
				const float g = random.RandomFloat(-0.5f * randomness, 0.5f * randomness, 0.0f);
				const float psi = (g + float(i)) / float(q) * kTwoPi;
				out.AddToTail(Vector{x * sinI * std::cos(psi), x * sinI * std::sin(psi), x * cosI});
			}
		}
	}
	return out.Count() == n;
}

// Gives the rotation that carries a unit direction onto +X. For a direction along -X the axis of
// that turn is not determined, so a half turn about Z is returned outright.
Quaternion ComputeAlignToForwardRotation(const Vector& direction)
{
	if (direction.x + 0.0f * direction.y + 0.0f * direction.z < -0.9999999f)
		return Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
	return QuaternionFromTo(direction, Vector{1.0f, 0.0f, 0.0f});
}

// ---- place in sphere ----

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PlaceInSphere)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Place In Radius"),
		SCHEMA_META("MPropertyDescription", "An element which places multiple instances of its child elements within a radius."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PlaceInSphere::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PlaceMultiple)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Place Multiple"),
		SCHEMA_META("MPropertyDescription", "An element which places multiple instances of its child elements."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PlaceMultiple::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PlaceInSphere, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PlaceMultiple, true)

namespace
{
// The names pair up by position with the pointers in SPHERE_MEMBERS, and Save and Load walk both
// with a literal 10. A new member has to be added at the same place in both lists, and both loop
// bounds raised.
const char* const k_SphereMembers[] = {"m_PlacementMode", "m_DistributionMode", "m_flRandomness", "m_vPlaneUpDirection",
	"m_nCountMin", "m_nCountMax", "m_flPositionRadiusInner", "m_flPositionRadiusOuter", "m_bAlignOrientation",
	"m_vAlignDirection"};
} // namespace

// This is a macro rather than a shared array because the addresses are taken in const and
// non-const methods, where the pointer types differ.
#define SPHERE_MEMBERS                                                                                               \
	&m_PlacementMode, &m_DistributionMode, &m_flRandomness, &m_vPlaneUpDirection, &m_nCountMin, &m_nCountMax,        \
		&m_flPositionRadiusInner, &m_flPositionRadiusOuter, &m_bAlignOrientation, &m_vAlignDirection

CSmartPropElement_PlaceInSphere::~CSmartPropElement_PlaceInSphere()
{
	CEvaluatedAttribute* members[] = {SPHERE_MEMBERS};
	for (CEvaluatedAttribute* member : members)
		member->Purge();
}

void CSmartPropElement_PlaceInSphere::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	const CEvaluatedAttribute* members[] = {SPHERE_MEMBERS};
	for (int i = 0; i < 10; ++i)
		SaveMemberEvaluatedAttribute(*context, k_SphereMembers[i], members[i]);
}

void CSmartPropElement_PlaceInSphere::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_PlaceInSphere>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	CEvaluatedAttribute* members[] = {SPHERE_MEMBERS};
	for (int i = 0; i < 10; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_SphereMembers[i], *members[i], defaults);
}
#undef SPHERE_MEMBERS

bool CSmartPropElement_PlaceInSphere::ComputePositions(CSmartPropEvaluationContext& context, CSmartPropRandomizer& random,
	const Vector& planeUp, int count, CUtlVector<Vector>& out) const
{
	// Both circle layouts are computed in the XY plane, and this rotation from +Z to the plane's
	// up direction tilts them into place. Sphere placement ignores it.
	const CTransform circleFrame(Vector{0.0f, 0.0f, 0.0f}, 1.0f, QuaternionFromTo(Vector{0.0f, 0.0f, 1.0f}, planeUp));
	const float a = m_flPositionRadiusInner.Evaluate(context);
	const float b = m_flPositionRadiusOuter.Evaluate(context);
	// The radii are put in order, so an inner radius larger than the outer one describes the same
	// ring or shell.
	const float rMin = std::min(a, b);
	const float rMax = std::max(a, b);
	const int32 distribution = m_DistributionMode.EvaluateValue(context);
	const int32 placement = m_PlacementMode.EvaluateValue(context);
	// Any distribution value other than random is laid out regularly, and any placement value
	// other than sphere is treated as a circle. Only the regular layouts can report failure.
	if (distribution != SMARTPROP_DISTRIBUTION_RANDOM)
	{
		const float randomness = m_flRandomness.Evaluate(context);
		if (placement == SMARTPROP_RADIUS_SPHERE)
			return ComputeRegularSpherePositions(rMin, rMax, random, randomness, count, out);
		return ComputeRegularCirclePositions(rMin, rMax, random, randomness, circleFrame, count, out);
	}
	out.RemoveAll();
	for (int i = 0; i < count; ++i)
	{
		if (placement == SMARTPROP_RADIUS_SPHERE)
			out.AddToTail(random.RandomPointInShell(rMin, rMax));
		else
		{
			const Vector2D p = random.RandomPointInRing(rMin, rMax);
			out.AddToTail(QuaternionRotate(circleFrame.m_orientation, Vector{p.x, p.y, 0.0f}));
		}
	}
	return true;
}

void CSmartPropElement_PlaceInSphere::Evaluate(CSmartPropEvaluationContext& context)
{
	const int countMax = m_nCountMax.Evaluate(context);
	const int countMin = m_nCountMin.Evaluate(context);
	CSmartPropRandomizer& random = context.GetRandomizer();
	// The draw comes first, so bounding the count changes nothing for smaller ones. The bound is the evaluation's
	// element visits, not its parts: children that place only at some positions still place past the 10,000th.
	const int count = std::min(random.RandomInt(countMin, countMax), SMARTPROP_MAX_ELEMENT_VISITS);
	if (count < 1)
		return;
	// Outside circle mode this stays +Z, and it serves again below as the up direction when copies
	// are aligned.
	Vector planeUp{0.0f, 0.0f, 1.0f};
	if (m_PlacementMode.EvaluateValue(context) == SMARTPROP_RADIUS_CIRCLE)
	{
		planeUp = m_vPlaneUpDirection.Evaluate(context);
		NormalizeVectorInPlace(planeUp);
	}
	CUtlVector<Vector> positions;
	if (!ComputePositions(context, random, planeUp, count, positions))
		return;
	const bool align = m_bAlignOrientation.Evaluate(context);
	Vector alignDirection = m_vAlignDirection.Evaluate(context);
	NormalizeVectorInPlace(alignDirection);
	const Quaternion u = ComputeAlignToForwardRotation(alignDirection);

	// The transform is read once before the loop. The loop overwrites the context's transform, so
	// reading it inside could stack one placement on top of another.
	const CTransform current = context.GetTransform();
	const int placed = positions.Count();
	for (int i = 0; i < placed && context.CanEvaluateElements(); ++i)
	{
		// The scope lives for one pass of the loop, so each instance's scope has ended before the
		// next begins. The total it receives is the number of positions, not the drawn count.
		CSmartPropInstanceScope scope(context, i, i, placed);
		Quaternion r;
		if (align)
		{
			const Quaternion c = QuaternionFromXAxisAndUp(NormalizedVector(positions[i]), planeUp);
			// A quaternion and its negative are the same rotation. The sums and differences find
			// which sign of u is nearer to c: for c = (0, 0, 0, 1) and u = (0, 0, 0, -1) the sum
			// has length 0, so u is negated. This settles the sign of the product, not the
			// orientation.
			const Quaternion plus(c.x + u.x, c.y + u.y, c.z + u.z, c.w + u.w);
			const Quaternion minus(c.x - u.x, c.y - u.y, c.z - u.z, c.w - u.w);
			const float nearPlus = plus.x * plus.x + plus.y * plus.y + plus.z * plus.z + plus.w * plus.w;
			const float nearMinus = minus.x * minus.x + minus.y * minus.y + minus.z * minus.z + minus.w * minus.w;
			// The rotation u first brings the align direction onto +X, then c carries +X onto the
			// outward direction, so the chosen axis of each copy points away from the centre.
			r = QuaternionMultiply(c, nearPlus < nearMinus ? -u : u);
		}
		context.SetTransform(ComposeTransforms(current, CTransform(positions[i], 1.0f, r)));
		CSmartPropElement_Group::Evaluate(context);
	}
}

SmartPropPulseCell_t* CSmartPropElement_PlaceInSphere::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_PlaceInSphere");
	if (!cell)
		return nullptr;
	converter.BindCellProperty(cell, "nPlacementMode", m_PlacementMode);
	converter.BindCellProperty(cell, "nDistributionMode", m_DistributionMode);
	converter.BindCellProperty(cell, "flRandomness", m_flRandomness);
	converter.BindCellProperty(cell, "vPlaneUpDirection", m_vPlaneUpDirection);
	converter.BindCellProperty(cell, "nCountMin", m_nCountMin);
	converter.BindCellProperty(cell, "nCountMax", m_nCountMax);
	converter.BindCellProperty(cell, "flPositionRadiusInner", m_flPositionRadiusInner);
	converter.BindCellProperty(cell, "flPositionRadiusOuter", m_flPositionRadiusOuter);
	converter.BindCellProperty(cell, "bAlignOrientation", m_bAlignOrientation);
	converter.BindCellProperty(cell, "vAlignDirection", m_vAlignDirection);
	if (!m_Children.IsEmpty() && m_Children[0])
		ConvertChildToPulse(converter, *m_Children[0]);
	return cell;
}

// ---- place multiple ----

CSmartPropElement_PlaceMultiple::~CSmartPropElement_PlaceMultiple()
{
	m_nCount.Purge();
}

void CSmartPropElement_PlaceMultiple::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_nCount", &m_nCount);
	context->SaveMemberString(KV3MemberName_t("m_Expression"), m_Expression.Get());
}

void CSmartPropElement_PlaceMultiple::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_PlaceMultiple>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_nCount", m_nCount, defaults);
	LoadSmartPropString(context, "m_Expression", defaults, &m_Expression);
}

void CSmartPropElement_PlaceMultiple::Evaluate(CSmartPropEvaluationContext& context)
{
	// Every copy is made while the evaluation can use it: once the output is full or the element visits are spent,
	// later copies could do nothing. Copies whose children are all disabled cost no visit, so the visit limit also
	// bounds the number of copies itself. The children see the count as given.
	const int count = m_nCount.Evaluate(context);
	// A zero or negative count makes no copies.
	const int copies = std::min(count, SMARTPROP_MAX_ELEMENT_VISITS);
	for (int i = 0; i < copies && context.CanEvaluateElements(); ++i)
	{
		CSmartPropInstanceScope scope(context, i, i, count);
		// The expression is tested inside the instance scope, before the copy's children run, so
		// it can depend on the instance. A true result ends the whole element, not just this copy:
		// if it first holds at i = 2, copies 0 and 1 are made. An empty expression is not
		// evaluated and never stops the loop.
		if (!m_Expression.IsEmpty() && context.EvaluateBoolExpression(m_Expression.Get()))
			return;
		CSmartPropElement_Group::Evaluate(context);
	}
}
