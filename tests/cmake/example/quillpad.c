/* The example's program: a Windows program (with no console) that does
   nothing. */
int main(void) {
    return 0;
}
