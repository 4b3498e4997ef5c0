// Linked with one library whole and what that library declares it uses: the link fails when the library
// calls into a layer above it. Never run.
int main() {
    return 0;
}
