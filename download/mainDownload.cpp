#include "app/mainUnit.h"

void T_mainForm::AdvStringGridButtonClick(int, int) {}

void T_mainForm::FormClose(TCloseAction &Action)
{
    Action = TCloseAction::caFree;
}
