// Whether the program runs on a customer machine, as the application object reports it (the platform's answer
// before one exists).
#pragma once

bool IsImporterOnCustomerMachine();
