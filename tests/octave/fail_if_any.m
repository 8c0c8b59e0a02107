function fail_if_any(failures, checked)
  % Ends a test script: an error listing every failure, or a one-line summary.
  failures = failures(!cellfun(@isempty, failures));
  if !isempty(failures)
    error('%d of %d checks failed:\n%s', numel(failures), checked, strjoin(failures, "\n"));
  end
  printf('%d checks passed\n', checked);
end
