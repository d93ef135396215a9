// The remote-assistance launcher.
#include "launcher/HalvixApp.h"

int main(int argc, char** argv)
{
    return CHalvixApp().Run(argc, argv);
}
