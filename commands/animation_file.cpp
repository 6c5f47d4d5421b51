#include "commands/animation_file.h"

#include "model/animation.h"

CommandResult writeAnimationFile(const char*, const Animation&)
{
    return CommandResult::failure("Save failed!", "not yet");
}

bool readAnimationStream(std::FILE*, const std::string&, Animation&, std::string*)
{
    return false;
}

bool readAnimationFile(const char*, Animation&, std::string*)
{
    return false;
}
