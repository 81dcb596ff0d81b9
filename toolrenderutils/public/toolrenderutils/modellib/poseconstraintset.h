// A pose-constraint set, as the physics data of a model carries it, and its solver: given node transforms, every
// constrained node's rotation and position are derived again (axis frames, chains, twists, placed offsets and
// best-fit frames). The set is made by the physics and resource systems; its members keep their order there.
//
// Arrays hold what the counts and record ends say: the chain table its chain ends then the node lists up to the last
// chain's end, the fit points up to the last fit's end. Sets are outside data: a record naming a node at or beyond
// the node count is skipped, a chain whose range runs backwards or past the table is skipped, and fit ranges are
// clamped to the fit points (a fit left without a point is skipped).
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <plinth0/utlstringtoken.h>

#include <type_traits>

// The node axis is +X; a direction of this length or less aims nothing.
constexpr float kPoseConstraintMinAimLength = 0.03f;
// Up to this many node positions are kept on the stack; more go to the heap.
constexpr int kPoseConstraintStackPositions = 128;

struct PoseConstraintAxisFrame_t
{
	uint16 m_nNode = 0;
	uint8 m_Unread[6] = {};
	uint16 m_nSideFrom = 0;
	uint16 m_nSideTo = 0;
	uint16 m_nAxisFrom = 0;
	uint16 m_nAxisTo = 0;
	// Applied on the right when its w differs from 1.
	Quaternion m_RotationOffset;
};
static_assert(sizeof(PoseConstraintAxisFrame_t) == 32);

struct PoseConstraintOffsetFollow_t
{
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	uint16 m_nOrigin = 0;
	uint16 m_nTarget = 0;
};
static_assert(sizeof(PoseConstraintOffsetFollow_t) == 16);

struct PoseConstraintWeightedOffset_t
{
	uint16 m_nOrigin = 0;
	uint16 m_nTarget = 0;
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	float m_flKeepWeight = 0.0f;
};
static_assert(sizeof(PoseConstraintWeightedOffset_t) == 20);

struct PoseConstraintDropFollow_t
{
	uint16 m_nOrigin = 0;
	uint16 m_nTarget = 0;
};
static_assert(sizeof(PoseConstraintDropFollow_t) == 4);

struct PoseConstraintTwist_t
{
	uint16 m_nNode = 0;
	// The node itself: no reference.
	uint16 m_nReference = 0;
	float m_flTwistWeight = 0.0f;
	float m_flSwingWeight = 0.0f;
};
static_assert(sizeof(PoseConstraintTwist_t) == 12);

struct PoseConstraintFitPoint_t
{
	float m_flWeight = 0.0f;
	uint16 m_nNode = 0;
};
static_assert(sizeof(PoseConstraintFitPoint_t) == 8);

struct PoseConstraintPlacedOffset_t
{
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	uint16 m_nNode = 0;
	uint16 m_nTarget = 0;
};
static_assert(sizeof(PoseConstraintPlacedOffset_t) == 16);

struct PoseConstraintPassThrough_t
{
	uint32 m_nNode = 0;
	uint8 m_Unread[160] = {};
};
static_assert(sizeof(PoseConstraintPassThrough_t) == 164);

struct PoseConstraintFit_t
{
	// The fourth float is not read.
	Vector4D m_vOffset{0.0f, 0.0f, 0.0f, 0.0f};
	Quaternion m_Rotation;
	Vector m_vRestCentroid{0.0f, 0.0f, 0.0f};
	// The points of fit k run from the end of fit k - 1 (0 for the first) to this end.
	uint16 m_nPointEnd = 0;
	uint16 m_nTarget = 0;
	uint8 m_Unread[16] = {};
};
static_assert(sizeof(PoseConstraintFit_t) == 64);

struct PoseConstraintFollowOffset_t
{
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	uint16 m_nParent = 0;
	uint16 m_nChild = 0;
};
static_assert(sizeof(PoseConstraintFollowOffset_t) == 16);

class CPoseConstraintSet
{
public:
	// DeriveNodes on input (changed in place), then positions (the input positions, fourth lane 0, into the given
	// buffer of N or scratch), pass-through records, and Reconstruct with every node below the copy end copied.
	void Solve(float scale, PoseTransform_t* input, PoseTransform_t* output, Vector4D* positions = nullptr) const;
	// Offset-follow, weighted-offset and drop-follow records on one array.
	void DeriveNodes(PoseTransform_t* transforms, float scale) const;
	void Reconstruct(bool copyAll, const Vector4D* positions, const PoseTransform_t* input,
		PoseTransform_t* output) const;
	void ReconstructChain(int32 chain, int32 start, PoseTransform_t* output, const PoseTransform_t* input,
		const Vector4D* positions) const;
	void ApplyTwistConstraint(const PoseConstraintTwist_t& constraint, PoseTransform_t* output,
		const PoseTransform_t* input, const Vector4D* positions) const;
	void ApplyFits(const Vector4D* positions, const PoseTransform_t* input, PoseTransform_t* output) const;
	// Position the weighted centroid of the points, rotation the best fit of their rest positions onto them.
	PoseTransform_t FitRigidTransform(const PoseConstraintFit_t& fit, const Vector4D* positions, int32 firstPoint,
		int32 endPoint) const;

	uint16 m_nNodeCount = 0;
	const PoseTransform_t* m_pRestTransforms = nullptr;
	// Nodes below it are copied from the input pose to the output pose before solving.
	uint16 m_nCopyEnd = 0;
	// Nodes below it are fixed.
	uint16 m_nFirstSimulatedNode = 0;
	uint16 m_nChainCount = 0;
	uint16 m_nAxisFrameEnd = 0;
	uint16 m_nAxisFrameStart = 0;
	uint16 m_nOffsetFollowCount = 0;
	uint16 m_nWeightedOffsetCount = 0;
	uint16 m_nDropFollowCount = 0;
	uint16 m_nTargetPositionCount = 0;
	uint16 m_nPassThroughCount = 0;
	int32 m_nPlacedOffsetCount = 0;
	// The chain ends, then the node lists of all chains one after another.
	const uint16* m_pChainTable = nullptr;
	// One per node (the model instances match nodes to bones by them).
	const CUtlStringToken* m_pNodeNames = nullptr;
	const PoseConstraintAxisFrame_t* m_pAxisFrames = nullptr;
	const PoseConstraintOffsetFollow_t* m_pOffsetFollows = nullptr;
	const PoseConstraintWeightedOffset_t* m_pWeightedOffsets = nullptr;
	const PoseConstraintDropFollow_t* m_pDropFollows = nullptr;
	int32 m_nTwistCount = 0;
	const PoseConstraintTwist_t* m_pTwists = nullptr;
	const uint16* m_pTargetPositionNodes = nullptr;
	const PoseConstraintFitPoint_t* m_pFitPoints = nullptr;
	const PoseConstraintPlacedOffset_t* m_pPlacedOffsets = nullptr;
	const PoseConstraintPassThrough_t* m_pPassThroughs = nullptr;
	int32 m_nFitCount = 0;
	const PoseConstraintFit_t* m_pFits = nullptr;
	// Bit k (of 32-bit words) set: chain k points backwards.
	const uint32* m_pChainDirectionBits = nullptr;
	int32 m_nFollowOffsetCount = 0;
	const PoseConstraintFollowOffset_t* m_pFollowOffsets = nullptr;
	int32 m_nPositionCopyCount = 0;
	const uint16* m_pPositionCopyNodes = nullptr;
};

// --- The solver's arithmetic ----------------------------------------------------------------------------------------

// T with its +X axis turned onto direction (shortest arc) and its position at target, T's scale kept; T itself
// when the direction is not longer than kPoseConstraintMinAimLength.
PoseTransform_t AimNodeAlong(const PoseTransform_t& node, const Vector& direction, const Vector& target);
// The rotation mapping +X, +Y and +Z onto the rows given.
Quaternion QuaternionFromBasis(const Vector& row0, const Vector& row1, const Vector& row2);
// The rotation matrix of the normalised quaternion; out[row][column].
void QuaternionToMatrix3x3(const Quaternion& q, float out[3][3]);
void Matrix3x3Multiply(const float a[3][3], const float b[3][3], float out[3][3]);
// A unit vector perpendicular to the unit vector v.
Vector AnyPerpendicularVector(const Vector& v);
// q scaled to unit length with a reciprocal square-root estimate refined once; fallback when the refined
// reciprocal is 255 or more (a length of 1/255 or less), or not a number.
Quaternion NormalizeQuaternionOr(const Quaternion& q, const Quaternion& fallback);

// Jacobi eigen-decomposition of a symmetric 3x3 matrix by approximate Givens rotations: the accumulated rotation
// (its matrix holds the eigenvectors as columns) and the six distinct entries (the eigenvalues on the diagonal).
struct CSymmetricEigen3x3
{
	// State: the identity rotation and A^T A.
	void Init(const float a[3][3]);
	// Sweeps of the pairs (1,2), (2,3), (3,1); stops after maxSweeps or once the squared sines of one sweep's
	// rotations sum to tolerance or less. Answers the sweeps run.
	int32 JacobiSweeps(int32 maxSweeps, float tolerance);

	Quaternion m_Rotation;
	float m_a11 = 0.0f, m_a21 = 0.0f, m_a22 = 0.0f, m_a31 = 0.0f, m_a32 = 0.0f, m_a33 = 0.0f;
};
