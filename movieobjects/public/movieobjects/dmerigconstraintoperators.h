// Rig constraints: operators that drive one DAG node (the slave) from weighted target nodes. The targets and the
// slave are small elements the constraint owns; the slave keeps the node's base transform, which a constraint whose
// total weight is below 1 blends from, and which the node's animation channels drive while the constraint is
// connected.
#pragma once

#include <datamodel/dmvar.h>
#include <mathlib/quaternion.h>
#include <movieobjects/dmeelementcast.h>
#include <movieobjects/dmeoperator.h>

class CDmeDag;
class CDmeChannel;
class CDmeTransform;

// Component masks of a constraint's target inputs and slave outputs.
enum ConstraintComponent_t
{
	CONSTRAINT_POSITION = 1,
	CONSTRAINT_ORIENTATION = 2,
};

enum ConstraintType_t
{
	CONSTRAINT_TYPE_NONE = 0,
	CONSTRAINT_TYPE_POINT = 1,
	CONSTRAINT_TYPE_ORIENT = 2,
	CONSTRAINT_TYPE_AIM = 3,
	CONSTRAINT_TYPE_IK = 4,
	CONSTRAINT_TYPE_PARENT = 5,
	CONSTRAINT_TYPE_ROTATION = 6,
	CONSTRAINT_TYPE_TWIST = 7,
	CONSTRAINT_TYPE_SPLINE = 8,
};

// One weighted target node.
class CDmeConstraintTarget : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeConstraintTarget, CDmElement)

	void OnConstruction() override;

	CDmeDag* GetDag() const;
	void SetDag(CDmeDag* pDag);
	float GetWeight() const { return m_flWeight.Get(); }
	void SetWeight(float weight) { m_flWeight.Set(weight); }
	const Vector& GetPositionOffset() const { return m_vecOffset.Get(); }
	const Quaternion& GetOrientationOffset() const { return m_qOffset.Get(); }
	void SetOffsets(const Vector& position, const Quaternion& orientation);
	CDmAttribute* GetWeightAttribute() const { return m_flWeight.GetAttribute(); }

private:
	CDmElementVar<CDmeDag> m_Dag;
	CDmVar<float> m_flWeight;
	CDmVar<Vector> m_vecOffset;
	CDmVar<Quaternion> m_qOffset;
};

// The driven node and its base transform (relative to its parent, without the constraint).
class CDmeConstraintSlave : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeConstraintSlave, CDmElement)

	void OnConstruction() override;

	CDmeDag* GetDag() const;
	void SetDag(CDmeDag* pDag);
	const Vector& GetBasePosition() const { return m_Position.Get(); }
	const Quaternion& GetBaseOrientation() const { return m_Orientation.Get(); }
	void SetBasePosition(const Vector& position) { m_Position.Set(position); }
	void SetBaseOrientation(const Quaternion& orientation) { m_Orientation.Set(orientation); }
	CDmAttribute* GetPositionAttribute() const { return m_Position.GetAttribute(); }
	CDmAttribute* GetOrientationAttribute() const { return m_Orientation.GetAttribute(); }

	// The base transform placed under the node's (position and rotation) parents, scale removed.
	void ComputeBaseWorldTransform(Vector& position, Quaternion& orientation) const;

private:
	CDmElementVar<CDmeDag> m_Dag;
	CDmVar<Vector> m_Position;
	CDmVar<Quaternion> m_Orientation;
};

class CDmeRigBaseConstraintOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeRigBaseConstraintOperator, CDmeOperator)

	void OnConstruction() override;
	// Destroys the slave and the targets.
	void OnDestruction() override;

	// A bare constraint (the base type itself) evaluates nothing.
	void Operate() override {}
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	// The target nodes' operators come before the feeders; a constraint met again while its gathering runs ends
	// the walk there.
	bool BeginGatheringInputs(CUtlVector<CDmeDag*>& nodesFirst) override;
	void EndGatheringInputs() override;

	// The bare base answers type 0 and empty masks.
	virtual int GetConstraintType() const { return CONSTRAINT_TYPE_NONE; }
	virtual int GetTargetInputFlags() const { return 0; }
	virtual int GetSlaveOutputFlags() const { return 0; }
	virtual void ResetTargetOffsets() {}
	virtual bool IsSlaveNamed(const char* name) const;
	// Hands the node's transform channels over to the slave element (which then animates the base transform), and
	// back.
	virtual void DisconnectTransformChannels();
	virtual void ReconnectTransformChannels();
	CDmeDag* GetSlaveDag() const;
	virtual CDmeDag* GetRootSlaveDag() const { return GetSlaveDag(); }
	virtual void RotateUpVector(bool /*bFlag*/) {}
	// The offset that keeps the slave where it is relative to the target: position difference and relative
	// rotation in world space. (0, 0, 0) and the identity when not asked to compute or a node is missing.
	virtual void ComputeTargetOffset(Vector& position, Quaternion& orientation, CDmeConstraintTarget* pTarget,
		bool bCompute) const;

	CDmeConstraintSlave* GetSlave() const;
	int GetTargetCount() const { return m_Targets.Count(); }
	// Entry i when it is a target, else null.
	CDmeConstraintTarget* GetTarget(int index) const;
	// A new target in the constraint's file, appended.
	CDmeConstraintTarget* AddTarget(CDmeDag* pDag, float weight);
	CDmElementArrayVar<CDmeConstraintTarget>& Targets() { return m_Targets; }

protected:
	// Weighted target position (offsets in world axes); weight = min(1, sum), 0 when the sum is not positive.
	void ComputeTargetPosition(Vector& position, float& weight) const;
	// Weighted target orientation; a single target entry stands alone.
	void ComputeTargetOrientation(Quaternion& orientation, float& weight) const;
	// Weighted target transform (offsets in each target's space).
	void ComputeTargetTransform(Vector& position, Quaternion& orientation, float& weight) const;

	// Base list pieces.
	void AddTargetInputs(CUtlVector<CDmAttribute*>& attrs) const;
	void AddSlaveInputs(CUtlVector<CDmAttribute*>& attrs) const;

	// Channel handover of one driven node through a slave element, for the masked components.
	static void DisconnectSlaveChannels(CDmeConstraintSlave* pSlave, int components);
	static void ReconnectSlaveChannels(CDmeConstraintSlave* pSlave, int components);

private:
	CDmElementArrayVar<CDmeConstraintTarget> m_Targets;
	CDmElementVar<CDmeConstraintSlave> m_Slave;
	CDmVar<int> m_nMode;
	// Set while the constraint gathers its input operators.
	bool m_bGathering = false;
};

class CDmeRigPointConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigPointConstraintOperator, CDmeRigBaseConstraintOperator)

	void Operate() override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_POINT; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_POSITION; }
};

class CDmeRigOrientConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigOrientConstraintOperator, CDmeRigBaseConstraintOperator)

	void Operate() override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_ORIENT; }
	int GetTargetInputFlags() const override { return CONSTRAINT_ORIENTATION; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_ORIENTATION; }
};

class CDmeRigParentConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigParentConstraintOperator, CDmeRigBaseConstraintOperator)

	void Operate() override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_PARENT; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION; }
	// Offset = inverse(target world matrix) * the slave's base world matrix.
	void ComputeTargetOffset(Vector& position, Quaternion& orientation, CDmeConstraintTarget* pTarget,
		bool bCompute) const override;
};

class CDmeRigRotationConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigRotationConstraintOperator, CDmeRigBaseConstraintOperator)

	void OnConstruction() override;
	void Operate() override;
	// Reads its angles and axes, not the targets.
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_ROTATION; }
	int GetTargetInputFlags() const override { return 0; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_ORIENTATION; }

	// Appends one rotation (degrees about an axis).
	void AddRotation(float degrees, const Vector& axis);

private:
	CDmArrayVar<float> m_Rotations;
	CDmArrayVar<Vector> m_Axes;
};

// The constraint that drives the slave element, through the first referring constraint; null when none.
CDmeRigBaseConstraintOperator* FindConstraintOperatorForSlave(const CDmeConstraintSlave* pSlave);
// The first channel among the element's referrers that writes the element (the named attribute, compared without
// regard to case, when a name is given); null when none.
CDmeChannel* FindChannelWritingAttribute(CDmElement* pElement, const char* attributeName);
