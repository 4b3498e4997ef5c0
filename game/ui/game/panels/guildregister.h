// Registers the guild window, the attributes window, the attribute list and the credits with the game view.
#pragma once

void GuildPanelsRegister();
