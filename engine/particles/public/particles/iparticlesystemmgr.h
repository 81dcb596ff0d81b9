// The particle-system manager ("ParticleSystemMgr003"): what the game-data generation asks of it, the operator
// definitions of the seven operator categories and their schema classes.
#pragma once

#include <plinth0/appsystem.h>

struct SchemaClassBinding;

constexpr int PARTICLE_OPERATOR_CATEGORY_COUNT = 7;

class IParticleOperatorDefinition
{
public:
	virtual const SchemaClassBinding* GetSchemaClass() const = 0;

protected:
	~IParticleOperatorDefinition() = default;
};

class IParticleSystemMgr : public IAppSystem
{
public:
	// Categories 0 to 6; other numbers hold nothing.
	virtual int GetOperatorDefinitionCount(int category) = 0;
	virtual IParticleOperatorDefinition* GetOperatorDefinition(int category, int index) = 0;
};
