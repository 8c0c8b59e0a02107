function failures = message_failures(name, cases)
  % Runs each case {label, outputs requested, arguments, message} through the
  % plug-in `name` and returns a line for every case whose error message is
  % not exactly "<name>: <message>".
  fun = str2func(name);
  failures = {};
  for i = 1:rows(cases)
    [label, nout, args, expected] = cases{i, :};
    got = error_message_of(@() fun(args{:}), nout);
    expected = [name ': ' expected];
    if !strcmp(got, expected)
      failures{end+1} = sprintf('%s, %s: "%s", expected "%s"', name, label, got, expected);
    end
  end
end
