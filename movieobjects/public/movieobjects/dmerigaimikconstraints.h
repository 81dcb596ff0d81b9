// The aim constraint turns its slave's X axis towards the weighted target position with a chosen up direction; the
// IK constraint bends a chain of three joints (start, middle, end) so that it reaches towards the weighted target
// position, bending towards a pole.
#pragma once

#include <movieobjects/dmerigconstraintoperators.h>

// How the aim constraint finds its up direction.
enum AimUpType_t
{
	AIM_UP_IN_UP_SPACE_TARGET = 0, // "upVector" in the axes of "upSpaceTarget" (any value other than 1 to 3 too)
	AIM_UP_WORLD = 1,              // "upVector" in world axes
	AIM_UP_TOWARDS_TARGET = 2,     // towards "upSpaceTarget"
	AIM_UP_PARENT_SPACE = 3,       // "upVector" in the axes of the slave's parent
};

class CDmeRigAimConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigAimConstraintOperator, CDmeRigBaseConstraintOperator)

	void OnConstruction() override;
	void Operate() override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_AIM; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_ORIENTATION; }
	void ResetTargetOffsets() override;
	void RotateUpVector(bool bFlag) override;

	const Vector& GetUpVector() const { return m_UpVector.Get(); }
	void SetUpVector(const Vector& up) { m_UpVector.Set(up); }
	void SetUpType(int type) { m_nUpType.Set(type); }
	void SetUpSpaceTarget(CDmeDag* pDag);
	void SetAimOffset(const Quaternion& offset) { m_AimOffset.Set(offset); }

private:
	CDmVar<Quaternion> m_AimOffset;
	CDmVar<Vector> m_UpVector;
	CDmElementVar<CDmeDag> m_UpSpaceTarget;
	CDmVar<int> m_nUpType;
};

class CDmeRigIKConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigIKConstraintOperator, CDmeRigBaseConstraintOperator)

	void OnConstruction() override;
	// Destroys the three joints, then what the base owns.
	void OnDestruction() override;
	void Operate() override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	// The pole node's operators first.
	bool BeginGatheringInputs(CUtlVector<CDmeDag*>& nodesFirst) override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_IK; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION; }
	int GetSlaveOutputFlags() const override { return 0; }
	bool IsSlaveNamed(const char* /*name*/) const override { return false; }
	void DisconnectTransformChannels() override;
	void ReconnectTransformChannels() override;
	CDmeDag* GetRootSlaveDag() const override;
	void ComputeTargetOffset(Vector& position, Quaternion& orientation, CDmeConstraintTarget* pTarget,
		bool bCompute) const override;

	// Start, middle and end.
	CDmeConstraintSlave* GetJoint(int index) const;
	void SetJointDags(CDmeDag* pStart, CDmeDag* pMiddle, CDmeDag* pEnd);
	void SetPoleVector(const Vector& pole) { m_PoleVector.Set(pole); }
	void SetPoleVectorTarget(CDmeDag* pDag);
	void SetOffsets(const Quaternion& start, const Quaternion& middle);

	// The start and middle orientations (in their parents' spaces) that reach towards the weighted target, and the
	// blend weight. False when the chain cannot be solved: a missing node, a target on the start position, or a
	// chain of length 0; the weight is then 0 or, once the targets were blended, their capped total.
	bool SolveTwoBoneIK(Quaternion& startOrientation, Quaternion& midOrientation, float& weight) const;

private:
	CDmVar<Quaternion> m_StartOffset;
	CDmVar<Quaternion> m_MidOffset;
	CDmVar<Vector> m_PoleVector;
	CDmElementVar<CDmeDag> m_PoleVectorTarget;
	CDmElementVar<CDmeConstraintSlave> m_Joints[3];
};
