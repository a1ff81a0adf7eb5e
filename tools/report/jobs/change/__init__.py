"""The change job: what an edit did to the programs."""
