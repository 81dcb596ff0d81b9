// The spline constraint lays a chain of nodes along the cubic curve through four targets and turns each towards the
// next point of the curve; the twist constraint carries the attributes and joints of a twist setup and hands its
// joints' channels over, but its evaluation writes nothing.
#pragma once

#include <movieobjects/dmerigconstraintoperators.h>

class CDmeRigTwistSlave : public CDmeConstraintSlave
{
	DME_ELEMENT_CLASS(CDmeRigTwistSlave, CDmeConstraintSlave)

	void OnConstruction() override;

	float GetWeight() const { return m_flWeight.Get(); }

private:
	CDmVar<float> m_flWeight;
};

class CDmeRigSplineConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigSplineConstraintOperator, CDmeRigBaseConstraintOperator)

	void OnConstruction() override;
	// Destroys the slaves, then what the base owns.
	void OnDestruction() override;
	void Operate() override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_SPLINE; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION; }
	int GetSlaveOutputFlags() const override { return 0; }
	bool IsSlaveNamed(const char* /*name*/) const override { return false; }
	void DisconnectTransformChannels() override;
	void ReconnectTransformChannels() override;
	CDmeDag* GetRootSlaveDag() const override;
	void ComputeTargetOffset(Vector& position, Quaternion& orientation, CDmeConstraintTarget* pTarget,
		bool bCompute) const override;

	// A new slave element for the node, appended with its orientation offset.
	CDmeConstraintSlave* AddSlave(CDmeDag* pDag, const Quaternion& offset);
	CDmElementArrayVar<CDmeConstraintSlave>& Slaves() { return m_Slaves; }
	void SetUpVectors(const Vector& startUp, const Vector& endUp);

	// Parameter i = i / (n - 1) for the n slaves (0 for a single slave). Recomputed whenever the slave count has
	// changed since the last evaluation.
	void ComputeSlaveParameters();
	int GetParameterCount() const { return m_Parameters.Count(); }
	float GetParameter(int index) const { return m_Parameters[index]; }

private:
	CDmElementArrayVar<CDmeConstraintSlave> m_Slaves;
	CDmArrayVar<Quaternion> m_SlaveOffsets;
	CDmVar<Vector> m_StartUp;
	CDmVar<Vector> m_EndUp;
	CUtlVector<float> m_Parameters;
	bool m_bParametersComputed = false;
};

class CDmeRigTwistConstraintOperator : public CDmeRigBaseConstraintOperator
{
	DME_ELEMENT_CLASS(CDmeRigTwistConstraintOperator, CDmeRigBaseConstraintOperator)

	void OnConstruction() override;
	// Destroys the twist joints, then what the base owns.
	void OnDestruction() override;
	// A twist setup is evaluated elsewhere: nothing is written here.
	void Operate() override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	int GetConstraintType() const override { return CONSTRAINT_TYPE_TWIST; }
	int GetTargetInputFlags() const override { return CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION; }
	int GetSlaveOutputFlags() const override { return CONSTRAINT_ORIENTATION; }
	// Compares the joint elements' own names.
	bool IsSlaveNamed(const char* name) const override;
	void DisconnectTransformChannels() override;
	void ReconnectTransformChannels() override;
	CDmeDag* GetRootSlaveDag() const override;
	void RotateUpVector(bool bFlag) override;
	void ComputeTargetOffset(Vector& position, Quaternion& orientation, CDmeConstraintTarget* pTarget,
		bool bCompute) const override;

	CDmElementArrayVar<CDmeRigTwistSlave>& TwistJoints() { return m_TwistJoints; }
	const Vector& GetUpVector() const { return m_UpVector.Get(); }

private:
	CDmVar<bool> m_bInverse;
	CDmVar<Vector> m_UpVector;
	CDmArrayVar<float> m_Weights;
	CDmElementArrayVar<CDmeRigTwistSlave> m_TwistJoints;
	CDmVar<Quaternion> m_ParentBindRotation;
	CDmVar<Quaternion> m_ChildBindRotation;
};
