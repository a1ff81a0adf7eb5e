"""The growth job: how each swept routine's cost grows with n."""
