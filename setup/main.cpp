// QLETINIT, the setup utility.
int main() { return 0; }
