"""The four jobs, each a thin module on one skeleton (skeleton.run)."""
